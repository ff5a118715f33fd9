// One installer build: inputs checked first (cheap, so a typo fails at once),
// then the recipes, the skin, the uninstaller and the payload, and last the
// stub rewritten with all of them. Intermediate files live beside the output
// and go when the build ends; the output appears only when everything worked.
#include "build/buildplan.h"

#include "build/productglobals.h"
#include "build/productidentity.h"
#include "build/scratchfiles.h"
#include "io/fileio.h"
#include "io/utf16.h"
#include "io/utf8path.h"
#include "packerror.h"
#include "payload/payloadarchive.h"
#include "payload/payloadscan.h"
#include "pe/iconfile.h"
#include "pe/imagewriter.h"
#include "pe/peimage.h"
#include "pe/resourcereader.h"
#include "pe/stringtable.h"
#include "pe/versioninfo.h"
#include "io/utf16.h"
#include "recipe/chunkcompiler.h"
#include "skin/skinpacker.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace zrlpack {
namespace {

namespace fs = std::filesystem;

// The skin is stored as ZIP/249 and the stat host as string 6001. An icon file is capped at 4u <<
// 20 = 4,194,304 bytes.
constexpr uint16_t kZipSkinId = 249;
constexpr uint16_t kStatHostString = 6001;
constexpr uint64_t kMaxIconSize = 4u << 20;
const char kUninstallerName[] = "Uninstall.exe";

// The error_code overload of is_directory returns false on failure, so a missing folder and an
// unreadable one give the same message.
void RequireFolder(const std::string& path, const std::string& what) {
    std::error_code error;
    if (!fs::is_directory(io::PathFromUtf8(path), error))
        throw PackError(path + ": " + what + " folder not found");
}

// The file's bytes are taken unchanged, with no encoding conversion.
std::string ReadText(const fs::path& file, const std::string& display) {
    const std::vector<uint8_t> bytes = io::ReadWholeFile(file, display);
    return std::string(bytes.begin(), bytes.end());
}

struct RecipeChunk {
    const char* source;       // file in the recipe folder
    const char* resource;     // LUA/<resource>
    bool isConfiguration;     // gets the product's globals appended
};

// Order matters: BuildInstaller stores chunk i under LUA/kRecipes[i].resource, so
// BuildRecipeChunks and the resource loop must walk this same array.
constexpr std::array<RecipeChunk, 3> kRecipes = {{
    {"global_var.lua", "GLOBAL_VAR.LUAC", true},
    {"instscript.lua", "INSTSCRIPT.LUAC", false},
    {"uninstscript.lua", "UNINSTSCRIPT.LUAC", false},
}};

// The three chunks, compiled (or as source text with --source-chunks).
std::vector<std::vector<uint8_t>> BuildRecipeChunks(const BuildPlan& plan, std::optional<uint64_t> payloadSize) {
    std::vector<std::vector<uint8_t>> chunks;
    for (const RecipeChunk& recipe : kRecipes) {
        const fs::path file = io::PathFromUtf8(plan.recipeDir) / recipe.source;
        const std::string display = io::PathToUtf8(file);
        std::string source = ReadText(file, display);
        // Only global_var.lua gets globals appended. payloadSize is empty when a prebuilt archive
        // is used, so global_payload_size is then not written.
        if (recipe.isConfiguration) source = WithProductGlobals(source, plan.scriptOverrides, payloadSize);
        if (plan.sourceChunks)
            chunks.emplace_back(source.begin(), source.end());
        else
            chunks.push_back(recipe::CompileChunk(source, recipe.source, display));
    }
    return chunks;
}

bool IsRootUninstaller(const payload::PayloadEntry& entry) {
    // Folders are excluded, and the length check uses sizeof minus the terminator (13 characters).
    // A longer name such as "sub/Uninstall.exe" therefore never matches, and the comparison
    // ignores ASCII case.
    if (entry.isFolder || entry.name.size() != sizeof kUninstallerName - 1) return false;
    return std::equal(entry.name.begin(), entry.name.end(), kUninstallerName,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}

// The generic uninstaller with the product's icon and version, signed.
void WriteProductUninstaller(const BuildPlan& plan, const std::optional<std::vector<uint8_t>>& icon,
                             const std::string& target) {
    const pe::PeImage stub = pe::PeImage::Load(plan.uninstallerStub);
    pe::ResourceTable table = pe::ReadResources(stub);
    // The uninstaller's description is "<name> Uninstall", its internal name is "Uninstall" and
    // its original file name is "Uninstall.exe". It is signed before it goes into the payload.
    SetProductIdentity(table, plan.product, {plan.product.name + " Uninstall", "Uninstall", kUninstallerName}, icon,
                       plan.icon.value_or(""));
    pe::WriteImageWithResources(stub, table, {plan.timestamp}, target);
    if (plan.sign) plan.sign(target);
}

// The payload archive as the installer carries it: its first two bytes
// exchanged, the rest streamed from the archive file when the image is written.
pe::ResourceData SwappedArchive(const std::string& archive) {
    std::ifstream in = io::OpenForRead(archive);
    char head[6] = {};
    in.read(head, sizeof head);
    static const char kSignature[6] = {'7', 'z', '\xBC', '\xAF', '\x27', '\x1C'};
    // gcount equal to 6 proves the file holds at least six bytes, so the size - 2 below cannot
    // wrap.
    if (in.gcount() != sizeof head || !std::equal(head, head + 6, kSignature))
        throw PackError(archive + ": not a 7z archive");
    const uint64_t size = fs::file_size(io::PathFromUtf8(archive));
    // Bytes 0 and 1 are stored swapped, so "7z" becomes "z7", followed by bytes 2 to the end of
    // the file. The resource is exactly as long as the archive.
    pe::ResourceData data = pe::ResourceData::FromBytes({static_cast<uint8_t>(head[1]), static_cast<uint8_t>(head[0])});
    data.Append(pe::ResourceData::FromFileRegion(archive, 2, size - 2));
    return data;
}

} // namespace

void BuildInstaller(const BuildPlan& plan) {
    // Cheap checks first.
    pe::ParseVersionNumber(plan.product.version, "version");
    RequireFolder(plan.recipeDir, "recipe");
    RequireFolder(plan.skinDir, "skin");
    if (!plan.payloadArchive) RequireFolder(plan.payloadDir, "payload");
    std::optional<std::vector<uint8_t>> icon;
    if (plan.icon) {
        // The icon is read under the size cap and parsed only to validate it. The raw bytes are
        // kept for both the installer and the uninstaller.
        icon = io::ReadWholeFile(*plan.icon, kMaxIconSize);
        pe::ParseIconFile(*icon, *plan.icon);
    }
    const pe::PeImage stub = pe::PeImage::Load(plan.installerStub);
    pe::ResourceTable table = pe::ReadResources(stub);

    // scratch is created after the checks, so early failures leave nothing behind. Its destructor
    // deletes the intermediates on every exit, including a throw.
    ScratchFiles scratch(plan.output);
    std::vector<payload::PayloadEntry> entries;
    std::optional<uint64_t> payloadSize;
    if (!plan.payloadArchive) {
        entries = payload::ScanPayload(plan.payloadDir);
        // A payload that already has Uninstall.exe at its root ships it as given. Otherwise the
        // product uninstaller is generated into scratch and added.
        if (std::none_of(entries.begin(), entries.end(), IsRootUninstaller)) {
            const std::string uninstaller = scratch.Path("Uninstall.exe");
            WriteProductUninstaller(plan, icon, uninstaller);
            payload::AddRootFile(entries, kUninstallerName, uninstaller);
        }
        // The total includes any added uninstaller, and the configuration script receives it as
        // global_payload_size.
        payloadSize = 0;
        for (const payload::PayloadEntry& entry : entries) *payloadSize += entry.size;
    }

    const std::vector<std::vector<uint8_t>> chunks = BuildRecipeChunks(plan, payloadSize);
    std::vector<uint8_t> skin = skin::PackSkin({plan.skinDir}, {});

    std::string archive;
    if (plan.payloadArchive) {
        archive = *plan.payloadArchive;
    } else {
        archive = scratch.Path("payload.7z");
        payload::PayloadOptions options;
        // A zero timestamp leaves PayloadOptions' default file times. Any other value pins the
        // file times to plan.timestamp.
        if (plan.timestamp != 0) options.fixedTimeUnix = plan.timestamp;
        payload::WritePayloadEntries(entries, archive, options);
    }

    // Every added resource uses the stub manifest's language (0 when it has none), so it sits
    // beside the stub's own resources.
    const uint16_t language = StubLanguage(table);
    for (size_t i = 0; i < kRecipes.size(); ++i) {
        table.Set({std::u16string(u"LUA"), io::ToUtf16(kRecipes[i].resource, "resource name"), language},
                  pe::ResourceData::FromBytes(chunks[i]));
    }
    table.Set({std::u16string(u"ZIP"), kZipSkinId, language}, pe::ResourceData::FromBytes(std::move(skin)));
    table.Set({std::u16string(u"_7Z"), std::u16string(u"APP.7Z"), language}, SwappedArchive(archive));
    // OriginalFilename takes only the output's file name, so "dist/setup.exe" gives "setup.exe".
    const std::string outputName = io::PathToUtf8(io::PathFromUtf8(plan.output).filename());
    SetProductIdentity(table, plan.product, {plan.product.description, "zrlsetup", outputName}, icon,
                       plan.icon.value_or(""));
    if (plan.statHost) pe::SetString(table, kStatHostString, io::ToUtf16(*plan.statHost, "stat host"), language);

    // An unsigned build writes straight to the output. A signed build writes a scratch file, signs
    // it in place and renames it over the output, so a failed signing leaves no output.
    if (!plan.sign) {
        pe::WriteImageWithResources(stub, table, {plan.timestamp}, plan.output);
        return;
    }
    const std::string unsigned_ = scratch.Path("signing.exe");
    pe::WriteImageWithResources(stub, table, {plan.timestamp}, unsigned_);
    plan.sign(unsigned_);
    std::error_code error;
    // The scratch file sits beside the output, so this rename stays within one folder. Removing
    // the scratch path afterwards then finds nothing.
    fs::rename(io::PathFromUtf8(unsigned_), io::PathFromUtf8(plan.output), error);
    if (error) throw PackError(plan.output + ": cannot be written: " + error.message());
}

} // namespace zrlpack
