// Walks the payload folder, reads each file's first bytes (which also proves
// it can be read) and applies the installer's name rules before anything is
// compressed.
#include "payload/payloadscan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>

#include "entryname.h"
#include "io/utf8path.h"
#include "io/utf16.h"
#include "packerror.h"
#include "payload/casefold.h"

namespace zrlpack::payload {
namespace fs = std::filesystem;
namespace {

std::string ErrnoText(int error) {
    // errno can be 0 when a stream fails without a system error, hence the fallback text.
    return error != 0 ? std::strerror(error) : "unknown error";
}

// Orders names byte by byte with '/' first, so "a/b" comes before "a.txt".
bool NameBefore(const std::string& a, const std::string& b) {
    // Example: for "a/b" against "a.txt", index 1 holds '/' and '.'; '/' wins even though '.' is
    // the lower byte. When one name is a prefix of the other, the shorter comes first, so "a"
    // precedes "a/b".
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        if (a[i] == '/') return true;
        if (b[i] == '/') return false;
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

class Scanner {
public:
    explicit Scanner(std::string_view folder) : root_(folder) {
        while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    }

    std::vector<PayloadEntry> Run() {
        const fs::path rootPath = io::PathFromUtf8(root_);
        std::error_code ec;
        if (!fs::is_directory(rootPath, ec)) throw PackError(root_ + ": not a folder");
        // Entries are collected in directory order and sorted only after the whole walk; the
        // case-twin check then names pairs in sorted order.
        ScanFolder(rootPath, "");
        std::sort(entries_.begin(), entries_.end(),
                  [](const PayloadEntry& a, const PayloadEntry& b) { return NameBefore(a.name, b.name); });
        RefuseCaseTwins();
        return std::move(entries_);
    }

private:
    std::string Shown(const std::string& name) const { return root_ + "/" + name; }

    void ScanFolder(const fs::path& folder, const std::string& prefix) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        // The prefix ends in '/', which is dropped for the message; at the root the folder is
        // shown as given.
        const std::string shownFolder = prefix.empty() ? root_ : Shown(prefix.substr(0, prefix.size() - 1));
        if (ec) throw PackError(shownFolder + ": cannot be read: " + ec.message());
        // increment(ec) reports errors through ec instead of throwing, so each step is checked.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) throw PackError(shownFolder + ": cannot be read: " + ec.message());
            AddEntry(*it, prefix);
        }
        if (ec) throw PackError(shownFolder + ": cannot be read: " + ec.message());
    }

    void AddEntry(const fs::directory_entry& item, const std::string& prefix) {
        PayloadEntry entry;
        entry.name = prefix + io::PathToUtf8(item.path().filename());
        entry.source = item.path();
        const std::string shown = Shown(entry.name);
        CheckName(entry, shown);

        std::error_code ec;
        const fs::file_status status = item.symlink_status(ec);
        if (ec) throw PackError(shown + ": cannot be read: " + ec.message());
        if (fs::is_symlink(status))
            throw PackError(shown + ": a symbolic link; links are not packed, put the file or folder itself in the payload");
        // A folder goes in before its contents. Source and name are copied first because entry is
        // moved into the list before the recursive call.
        if (fs::is_directory(status)) {
            entry.isFolder = true;
            const fs::path source = entry.source;
            const std::string name = entry.name;
            entries_.push_back(std::move(entry));
            ScanFolder(source, name + "/");
            return;
        }
        // Anything else, such as a socket or device, is refused after the link and folder tests.
        if (!fs::is_regular_file(status)) throw PackError(shown + ": not a plain file or folder; it cannot be packed");
        ReadHead(entry, shown);
        entries_.push_back(std::move(entry));
    }

    // The size, and the first bytes for the executable test; opening the
    // file here proves it can be read before any work is spent on it.
    static void ReadHead(PayloadEntry& entry, const std::string& shown) {
        std::error_code ec;
        // The size comes from the file system, not from reading the file.
        entry.size = fs::file_size(entry.source, ec);
        if (ec) throw PackError(shown + ": cannot be read: " + ec.message());
        errno = 0;
        std::ifstream file(entry.source, std::ios::binary);
        if (!file) throw PackError(shown + ": cannot be read: " + ErrnoText(errno));
        // Files shorter than 2 bytes give gcount 0 or 1. Reaching end of file sets only failbit
        // and eofbit, so they pass the bad() check.
        char head[2] = {};
        file.read(head, sizeof head);
        if (file.bad()) throw PackError(shown + ": cannot be read: " + ErrnoText(errno));
        entry.executable = LooksExecutable(entry.name, std::string_view(head, static_cast<size_t>(file.gcount())));
    }

    static void CheckName(PayloadEntry& entry, const std::string& shown) {
        std::optional<std::u16string> utf16 = io::Utf8ToUtf16(entry.name);
        if (!utf16) throw PackError(shown + ": the name is not valid UTF-8; rename the file");
        entry.archiveName = std::move(*utf16);
        // With no '/', rfind returns npos and npos + 1 wraps to 0, so the whole name is checked.
        const std::u16string_view last = std::u16string_view(entry.archiveName).substr(entry.archiveName.rfind(u'/') + 1);
        for (char16_t c : last) {
            if (c == u'\\' || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
                throw PackError(shown + ": the name holds a character Windows does not allow in file names (\\ < > \" | ? *)");
        }
        // The installer's own rule, on the UTF-16 units it reads from the archive.
        const std::wstring units(entry.archiveName.begin(), entry.archiveName.end());
        if (!zrl::payload::IsSafeEntryName(units))
            throw PackError(shown + ": the installer refuses this name (a device name such as CON or NUL, "
                                    "a ':' or control character, or a name ending in '.' or a space)");
    }

    void RefuseCaseTwins() const {
        std::map<std::u16string, const PayloadEntry*> seen;
        for (const PayloadEntry& entry : entries_) {
            // emplace fails on a key already present, so the first entry seen is named first in
            // the message.
            const auto [it, added] = seen.emplace(CaseFoldKey(entry.archiveName), &entry);
            if (!added)
                throw PackError(Shown(it->second->name) + " and " + Shown(entry.name) +
                                ": the names differ only in case, and Windows keeps one file for both; rename one");
        }
    }

    std::string root_;
    std::vector<PayloadEntry> entries_;
};

} // namespace

// The "MZ" bytes decide first. The extension is the text after the last dot, and only if no '/'
// follows that dot: "v1.2/readme" has none. ASCII letters are lowered, so "tool.EXE" matches
// "exe".
bool LooksExecutable(std::string_view name, std::string_view firstBytes) {
    if (firstBytes == "MZ") return true;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return false;
    std::string extension(name.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    for (const char* known : {"exe", "dll", "sys", "ocx", "cpl", "scr", "com"})
        if (extension == known) return true;
    return false;
}

std::vector<PayloadEntry> ScanPayload(std::string_view folder) {
    return Scanner(folder).Run();
}

void AddRootFile(std::vector<PayloadEntry>& entries, const std::string& name, const std::string& source) {
    PayloadEntry entry;
    entry.name = name;
    entry.archiveName = io::ToUtf16(name, name);
    // Checked against every entry, folders included, before the file is touched.
    const std::u16string key = CaseFoldKey(entry.archiveName);
    for (const PayloadEntry& other : entries)
        if (CaseFoldKey(other.archiveName) == key) throw PackError(name + ": the payload holds this name already");
    entry.source = io::PathFromUtf8(source);
    std::error_code ec;
    entry.size = fs::file_size(entry.source, ec);
    if (ec) throw PackError(source + ": cannot be read: " + ec.message());
    std::ifstream file(entry.source, std::ios::binary);
    char head[2] = {};
    file.read(head, sizeof head);
    entry.executable = LooksExecutable(name, std::string_view(head, static_cast<size_t>(file.gcount())));
    // upper_bound under the same order keeps the list sorted, as ScanPayload returns it.
    const auto at = std::upper_bound(entries.begin(), entries.end(), entry,
                                     [](const PayloadEntry& a, const PayloadEntry& b) { return NameBefore(a.name, b.name); });
    entries.insert(at, std::move(entry));
}

} // namespace zrlpack::payload
