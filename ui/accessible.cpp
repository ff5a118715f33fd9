// IAccessible over the control tree. Children are "simple elements" named by
// child ids 1..n in tree order; the list is rebuilt on each call, so it
// follows page switches and hidden controls.
#include "accessible.h"

#include "containers.h"
#include "controls.h"
#include "paintmanager.h"
#include "richedit.h"
#include "zrlbase/dllsearch.h"

#include <oleacc.h>

#include <string>
#include <vector>

namespace zui {
namespace {

// Walks the tree depth first and keeps buttons, labels and text fields in the order they are met,
// which is the order of the child ids. IsClass can hold for more than one name, so one test per
// kind is enough to catch the kinds that answer to it as well. The walk does not go into a text
// field; Children lists the controls inside it right after it.
void Collect(Control* c, std::vector<Control*>& out) {
    if (c->IsClass(L"Button") || c->IsClass(L"Label") || c->IsClass(L"RichEdit")) out.push_back(c);
    if (c->IsClass(L"RichEdit")) return;   // its browse button is listed after it by the walk below
    if (Container* box = c->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) Collect(box->At(i), out);
    }
}

// Allocates by explicit length, so the string does not have to end at its first null character.
BSTR Bstr(const std::wstring& s) { return ::SysAllocStringLen(s.data(), UINT(s.size())); }

// A plain label (not a button or a progress bar) that shows a text.
bool IsCaption(const Control* c) {
    // The Button and Progress tests only matter because IsClass(L"Label") can also hold for those
    // kinds; an empty label is never used as a caption.
    return c && c->IsClass(L"Label") && !c->IsClass(L"Button") && !c->IsClass(L"Progress") && !c->Text().empty();
}

// The label that names a control without a text of its own: the sibling just before
// it, else the one just after it (a progress bar's caption sits below the bar).
const Control* CaptionOf(const Control* c) {
    Container* box = c->Parent() ? c->Parent()->AsContainer() : nullptr;
    if (!box) return nullptr;
    const int i = box->IndexOf(c);
    // The sibling before is tried first, so a label placed before a control wins over one placed
    // after it.
    if (IsCaption(box->At(size_t(i - 1)))) return box->At(size_t(i - 1));
    if (IsCaption(box->At(size_t(i + 1)))) return box->At(size_t(i + 1));
    return nullptr;
}

// The name a screen reader says, from the layout's texts: the control's own text (a
// text field's text is its value), its tooltip, its caption label, its userdata, and
// only then its control name.
std::wstring AccessibleName(const Control* c) {
    // A text field is skipped here because get_accValue reports its text as the value; saying it
    // again as the name would repeat it.
    if (!c->IsClass(L"RichEdit") && !c->Text().empty()) return c->Text();
    if (!c->ToolTip().empty()) return c->ToolTip();
    if (const Control* caption = CaptionOf(c)) return caption->Text();
    if (!c->UserData().empty()) return c->UserData();
    return c->Name();
}

// A progress bar's value as a percentage of its range.
std::wstring PercentText(const Progress& p) {
    const int range = p.MaxValue() - p.MinValue();
    // MulDiv rounds to the nearest whole number: with min 0, max 200 and value 50, MulDiv(50, 100,
    // 200) gives "25%". An empty or inverted range gives "0%" and no division takes place.
    return std::to_wstring(range > 0 ? ::MulDiv(p.Value() - p.MinValue(), 100, range) : 0) + L"%";
}

// Presents the window's client area as one accessible object whose children are simple elements.
// Every child query rebuilds the list through Children, so an id stays valid only while the tree
// is unchanged. The count starts at 1 for the creator's reference.
class ClientAccessible final : public IAccessible {
public:
    explicit ClientAccessible(SkinPaintManager& pm) : pm_(pm) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
            *out = static_cast<IAccessible*>(this);
            // The reference added here belongs to the caller, as COM requires for a returned
            // interface.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = ::InterlockedDecrement(&refs_);
        // The object deletes itself when the last reference goes, so nothing else may own it.
        if (n == 0) delete this;
        return ULONG(n);
    }

    // IDispatch: not scriptable.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { *parent = nullptr; return S_FALSE; }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        *count = long(Children().size());
        return S_OK;
    }
    // S_FALSE with a null object tells the client that the child is a simple element answered
    // through this object with its id.
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override { *child = nullptr; return S_FALSE; }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) override {
        *name = nullptr;
        if (IsSelf(id)) {
            // Titles of 256 characters or more are cut to 255 by GetWindowTextW; a window without
            // a title gives an empty name.
            wchar_t title[256] = L"";
            ::GetWindowTextW(pm_.Window(), title, 256);
            *name = ::SysAllocString(title);
            return S_OK;
        }
        Control* c = Child(id);
        if (!c) return E_INVALIDARG;
        *name = Bstr(AccessibleName(c));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT id, BSTR* value) override {
        *value = nullptr;
        Control* c = Child(id);
        // Child returns null for CHILDID_SELF as well, so the window itself ends here with no
        // value.
        if (!c) return IsSelf(id) ? S_FALSE : E_INVALIDARG;
        if (c->IsClass(L"RichEdit")) *value = Bstr(static_cast<RichEdit*>(c)->GetText());
        else if (c->IsClass(L"Progress")) *value = Bstr(PercentText(*static_cast<Progress*>(c)));
        else return S_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* d) override { *d = nullptr; return S_FALSE; }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT id, VARIANT* role) override {
        role->vt = VT_I4;
        // The window itself is the client area of its frame.
        if (IsSelf(id)) { role->lVal = ROLE_SYSTEM_CLIENT; return S_OK; }
        Control* c = Child(id);
        if (!c) return E_INVALIDARG;
        // Option is tested before Button so that an option that also answers to Button gets the
        // check-button role.
        if (c->IsClass(L"Option")) role->lVal = ROLE_SYSTEM_CHECKBUTTON;
        else if (c->IsClass(L"Button")) role->lVal = ROLE_SYSTEM_PUSHBUTTON;
        else if (c->IsClass(L"Progress")) role->lVal = ROLE_SYSTEM_PROGRESSBAR;
        else if (c->IsClass(L"RichEdit")) role->lVal = ROLE_SYSTEM_TEXT;
        else role->lVal = ROLE_SYSTEM_STATICTEXT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT id, VARIANT* state) override {
        state->vt = VT_I4;
        state->lVal = 0;
        if (IsSelf(id)) return S_OK;
        Control* c = Child(id);
        if (!c) return E_INVALIDARG;
        long s = 0;
        // Each state bit is tested separately, so a control can be, for example, both hidden and
        // unavailable.
        if (!c->IsShown()) s |= STATE_SYSTEM_INVISIBLE;
        if (!c->IsEnabled()) s |= STATE_SYSTEM_UNAVAILABLE;
        if (c->TabSupport()) s |= STATE_SYSTEM_FOCUSABLE;
        if (pm_.Focused() == c) s |= STATE_SYSTEM_FOCUSED;
        if (pm_.Hot() == c) s |= STATE_SYSTEM_HOTTRACKED;
        // Only options report a checked state; the cast relies on the class test before it.
        if (c->IsClass(L"Option") && static_cast<Option*>(c)->IsSelected()) s |= STATE_SYSTEM_CHECKED;
        state->lVal = s;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* h) override { *h = nullptr; return S_FALSE; }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT, long* t) override {
        *f = nullptr;
        *t = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* k) override { *k = nullptr; return S_FALSE; }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        const auto children = Children();
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i] == pm_.Focused()) {
                focus->vt = VT_I4;
                // Ids count from 1: a focused control at index 2 of the list is child 3.
                focus->lVal = long(i + 1);
                return S_OK;
            }
        }
        // No focused control, or one that is not in the list, is reported as empty.
        focus->vt = VT_EMPTY;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* sel) override { sel->vt = VT_EMPTY; return S_FALSE; }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* action) override {
        *action = nullptr;
        Control* c = Child(id);
        if (!c) return IsSelf(id) ? S_FALSE : E_INVALIDARG;
        if (c->IsClass(L"Option")) *action = ::SysAllocString(static_cast<Option*>(c)->IsSelected() ? L"Uncheck" : L"Check");
        else if (c->IsClass(L"Button")) *action = ::SysAllocString(L"Press");
        else return S_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT id) override {
        Control* c = Child(id);
        if (!c) return E_INVALIDARG;
        // Only the focus flag has an effect; other selection flags still return S_OK. An id of
        // CHILDID_SELF fails in Child and gives E_INVALIDARG.
        if (flags & SELFLAG_TAKEFOCUS) pm_.SetFocus(c);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT id) override {
        RECT r{0, 0, 0, 0};
        // The window is measured by its client rectangle, a control by its position in client
        // coordinates; both are moved to screen coordinates below.
        if (IsSelf(id)) ::GetClientRect(pm_.Window(), &r);
        else if (Control* c = Child(id)) r = c->Pos();
        else return E_INVALIDARG;
        POINT p{r.left, r.top};
        ::ClientToScreen(pm_.Window(), &p);
        *x = p.x; *y = p.y; *w = r.right - r.left; *h = r.bottom - r.top;
        return S_OK;
    }
    // Navigation is left to the client; the result is set to empty.
    HRESULT STDMETHODCALLTYPE accNavigate(long, VARIANT, VARIANT* end) override { end->vt = VT_EMPTY; return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
        POINT p{x, y};
        ::ScreenToClient(pm_.Window(), &p);
        const auto children = Children();
        // Searches from the end so that a later child wins over an earlier one at the same point,
        // such as a browse button listed after its text field. Hidden controls are skipped.
        for (size_t i = children.size(); i-- > 0;) {
            if (children[i]->IsShown() && PtInRect(&children[i]->Pos(), p)) {
                hit->vt = VT_I4;
                hit->lVal = long(i + 1);
                return S_OK;
            }
        }
        // A point on no listed control, or outside the window, is reported as the window itself.
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) override {
        Control* c = Child(id);
        if (!c) return E_INVALIDARG;
        SkinPaintManager::DispatchScope scope(pm_);   // a click handler may remove the control
        // A control whose Activate returns false is reported as having no default action.
        return c->Activate() ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Only a VT_I4 value of CHILDID_SELF names the window; any other type is not treated as self.
    static bool IsSelf(const VARIANT& id) { return id.vt == VT_I4 && id.lVal == CHILDID_SELF; }
    // Rebuilds the id order: the plain walk first, then, right after each text field, the listed
    // controls inside it. For a tree with a label and a text field that holds a button, ids 1, 2
    // and 3 go to the label, the text field and the button.
    std::vector<Control*> Children() const {
        std::vector<Control*> out;
        if (pm_.Root()) Collect(pm_.Root(), out);
        // The browse button inside the text field.
        std::vector<Control*> all;
        for (Control* c : out) {
            all.push_back(c);
            if (c->IsClass(L"RichEdit")) {
                Container* box = c->AsContainer();
                for (size_t i = 0; i < box->Count(); ++i) Collect(box->At(i), all);
            }
        }
        return all;
    }
    Control* Child(const VARIANT& id) const {
        // CHILDID_SELF and negative ids give null, so callers test IsSelf themselves when they
        // need to answer for the window.
        if (id.vt != VT_I4 || id.lVal <= 0) return nullptr;
        const auto children = Children();
        // With four children, id 4 gives the last one and id 5 gives null.
        return size_t(id.lVal) <= children.size() ? children[size_t(id.lVal) - 1] : nullptr;
    }

    SkinPaintManager& pm_;
    // Starts at 1 for the reference that AnswerGetObject holds until it calls Release.
    LONG refs_ = 1;
};

} // namespace

bool AnswerGetObject(SkinPaintManager& pm, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Only the low 32 bits are compared, because object ids are signed 32-bit values that a 64-bit
    // lParam may carry without sign extension. Other objects return false, so the message goes on
    // to default handling.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT) return false;
    using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    // The module is loaded once, on the first request, and never freed; the function address is
    // looked up on each call.
    static HMODULE oleacc = zrl::LoadSystemLibrary(L"oleacc.dll");   // kept for the process
    auto fromObject = oleacc ? reinterpret_cast<LresultFromObjectFn>(
                                   reinterpret_cast<void*>(::GetProcAddress(oleacc, "LresultFromObject")))
                             : nullptr;
    if (!fromObject) return false;
    // A new object is made for each request.
    auto* object = new ClientAccessible(pm);
    result = fromObject(IID_IAccessible, wParam, object);
    // LresultFromObject keeps its own reference, so the creation reference is dropped here and the
    // client's reference keeps the object alive.
    object->Release();
    return true;
}

} // namespace zui
