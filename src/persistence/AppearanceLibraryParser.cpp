// Library files, library folders, the material index and the library configuration file.
#include "CAppearanceLibraryParser.h"

#include <set>
#include <utility>
#include <vector>

#include <unistd.h>

#include <boost/filesystem.hpp>

#include <bson/bson.h>
#include <kernou/LogManager.h>
#include <kernou/StringTrans.h>
#include <qelfiles/FileReplace.h>

#include "CAppearanceIndex.h"
#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceParser.h"
#include "model/FileText.h"
#include "persistence/AppearanceJsonReader.h"
#include "persistence/AppearanceJsonWriter.h"
#include "persistence/JsonText.h"
#include "platform/Paths.h"

namespace qel {

namespace fs = boost::filesystem;

namespace {

// A name that stays one entry inside its folder: not empty, not "." or "..", and without a
// separator. A library folder is only ever named by such a text, so writing a folder can
// never empty the folder above it.
template <class Text>
bool IsEntryName(const Text& name) {
    using Char = typename Text::value_type;
    if (name.empty()) return false;
    if (name == Text(1, Char('.')) || name == Text(2, Char('.'))) return false;
    // A NUL would end the name early on its way to the file system: ".\0x" would name the
    // folder itself.
    for (const Char c : name)
        if (c == Char('/') || c == Char('\\') || c == Char('\0')) return false;
    return true;
}

// Reads, strips and parses the file under the guard that reading a library file and the
// material index share: a text that does not parse, or memory that runs out on the way, is
// logged and reported as false. A file that cannot be read completely is reported as false,
// as one that does not open.
bool ParseLibraryFile(const std::wstring& path, bson::BSONObj& object) {
    try {
        std::string text;
        if (!ReadFileText(path, text)) return false;
        object = bson::fromjson(StripControlChars(std::move(text)));
    } catch (...) {
        CSingleton<CLogManager>::GetInstance()->Log(L"Material library - Json file invalid, " + path + L", Skipped!",
                                                   CLogManager::LOG_WARNING);
        return false;
    }
    return true;
}

// An empty object is 5 bytes in the binary form, and every field adds at least two (its
// type byte and the NUL after its name): so only an object without fields is that small.
// Counting the fields spares walking a whole library to add up its size.
bool IsEmptyObject(const bson::BSONObj& object) {
    return object.isEmpty();
}

// Writes the text through the one file-replacing helper: the old file stays whole until
// the new one is complete on the disk.
bool ReplaceFileText(const std::wstring& path, const std::string& text) {
    return files::ReplaceFile(platform::FileSystemPath(path).string(), text.data(), text.size());
}

// The longest file name the folder's file system takes.
std::size_t NameLimit(const fs::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// A hidden name of the save's own in the file's folder; empty when none can be had.
fs::path HiddenBeside(const fs::path& file, const char* suffix) {
    const std::string name = files::UniqueHiddenName(suffix);
    return name.empty() ? fs::path() : file.parent_path() / name;
}

// A folder save as one change. Every new archive is written under a hidden name first. Each
// then takes its archive's name while the old archive stays under a hidden name of its own,
// as a second link to the same file (copied there where the file system has no links), so
// that the name is never without an archive; files no longer wanted move to hidden names too.
// Only once all of that is done do the old files go. A failure at any step before, or an
// error that leaves the save, puts every old file back under its name and removes every new
// one, so the folder is as it was; a folder the save made itself goes again.
class CFolderSave {
public:
    CFolderSave() = default;
    ~CFolderSave() {
        if (!m_complete) RollBack();
    }
    CFolderSave(const CFolderSave&) = delete;
    CFolderSave& operator=(const CFolderSave&) = delete;

    void CreatedFolder(const fs::path& folder) {
        m_createdFolder = folder;
        m_folders.insert(folder.parent_path());
    }
    // A hidden file a new archive is written to; removed should the save not complete.
    void AddPending(const fs::path& path) { m_pending.push_back(path); }

    // Puts the new archive under its name, its old file staying under a hidden name.
    bool Replace(const fs::path& pending, const fs::path& target) {
        m_folders.insert(target.parent_path());
        boost::system::error_code error;
        const fs::file_type old = fs::symlink_status(target, error).type();
        // A folder under an archive's name stays, as every folder below the library's does.
        if (old == fs::status_error || old == fs::directory_file) return false;
        CStep step{target, fs::path(), false};
        if (old != fs::file_not_found) {
            step.kept = HiddenBeside(target, ".kept");
            if (step.kept.empty()) return false;
            // Where the file system has no links, the old archive is kept as a copy on the
            // disk: moving it away would leave its name without an archive until the new one
            // takes it, and a save killed in between would lose it.
            fs::create_hard_link(target, step.kept, error);
            if (error && !files::CopyFileContent(target.string(), step.kept.string())) return false;
        }
        m_steps.push_back(step);
        fs::rename(pending, target, error);
        if (error) return false;
        m_steps.back().placed = true;
        return true;
    }

    // Moves a file no longer wanted to a hidden name beside it.
    bool Retire(const fs::path& file) {
        m_folders.insert(file.parent_path());
        const fs::path hidden = HiddenBeside(file, ".removed");
        if (hidden.empty()) return false;
        boost::system::error_code error;
        fs::rename(file, hidden, error);
        // A file that is gone already (a stale hidden file that a writer in the folder
        // removed meanwhile) needs nothing more.
        if (error) return error == boost::system::errc::no_such_file_or_directory;
        m_retired.emplace_back(file, hidden);
        return true;
    }

    // Every new archive is in place: the old files go, and the folders are flushed, before
    // (so that nothing old is gone from the disk while a new name may not be on it yet) and
    // after. A removal that fails leaves a hidden file, which the next save of the folder
    // removes; the save itself is complete.
    void Complete() {
        m_complete = true;
        Flush();
        boost::system::error_code error;
        for (const CStep& step : m_steps)
            if (!step.kept.empty()) fs::remove(step.kept, error);
        for (const auto& retired : m_retired) fs::remove(retired.second, error);
        Flush();
    }

private:
    // One archive put in place: its name, where its old file was kept ("" when there was
    // none), and whether the new one took the name.
    struct CStep {
        fs::path target;
        fs::path kept;
        bool placed;
    };

    void RollBack() {
        boost::system::error_code error;
        for (auto it = m_retired.rbegin(); it != m_retired.rend(); ++it) fs::rename(it->second, it->first, error);
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
            if (it->kept.empty()) {
                if (it->placed) fs::remove(it->target, error);
            } else if (it->placed)
                fs::rename(it->kept, it->target, error);
            else
                // The old file is still under its name: its second link (or copy) goes.
                fs::remove(it->kept, error);
        }
        for (const fs::path& path : m_pending) fs::remove(path, error);
        if (!m_createdFolder.empty()) fs::remove(m_createdFolder, error);
        Flush();
    }

    void Flush() const {
        for (const fs::path& folder : m_folders) files::FlushFolder(folder.string());
    }

    std::vector<fs::path> m_pending;
    std::vector<CStep> m_steps;
    std::vector<std::pair<fs::path, fs::path>> m_retired;  // name, hidden name
    std::set<fs::path> m_folders;
    fs::path m_createdFolder;
    bool m_complete = false;
};

void LogError(const std::string& message) {
    CSingleton<CLogManager>::GetInstance()->Log(message, CLogManager::LOG_ERROR);
}

}  // namespace

CAppearanceLibraryParser::CAppearanceLibraryParser(CAppearanceLibraryManager* manager) : m_pManager(manager) {}

// ---- library files ----

std::shared_ptr<CAppearanceLibrary> CAppearanceLibraryParser::AppearanceLibraryFromFile(const std::wstring& path) {
    auto library = std::make_shared<CAppearanceLibrary>();
    if (!AppearanceLibraryFromFile(*library, path)) return nullptr;
    return library;
}

bool CAppearanceLibraryParser::AppearanceLibraryFromFile(CAppearanceLibrary& library, const std::wstring& path) {
    if (!m_pManager) return false;
    bson::BSONObj object;
    if (!ParseLibraryFile(path, object)) return false;
    if (IsEmptyObject(object)) return false;
    const std::string name = object.getStringField("name");
    if (name.empty()) return false;
    const std::string id = object.getStringField("id");
    if (id.empty()) return false;

    library.SetName(name);
    library.SetId(id);
    library.ClearInstances();

    const bson::BSONObj instances = object.getObjectField("instances");
    CAppearanceJsonReader reader(m_pManager);
    for (const bson::BSONElement element : instances) {
        if (!element.isABSONObj()) continue;
        // The appearance parser stays bound to this manager for every instance, as when each
        // was read through it; the reader itself needs no binding.
        CAppearanceParser::m_pManager = m_pManager;
        // Of two instances with one identifier the first stays; the library refuses the other.
        library.AddInstance(reader.Read(element.Obj()));
    }
    return true;
}

bool CAppearanceLibraryParser::AppearanceLibraryToFile(const std::shared_ptr<CAppearanceLibrary>& library,
                                                       const std::wstring& path) {
    if (!library || !m_pManager) return false;
    bson::BSONArrayBuilder instances;
    CAppearanceJsonWriter writer(m_pManager);
    for (const auto& entry : *library) {
        CAppearanceParser::m_pManager = m_pManager;
        bson::BSONObjBuilder appearance;
        if (writer.Write(*entry.second, appearance)) instances.append(appearance.obj());
    }

    bson::BSONObjBuilder document;
    document.append("name", library->GetName());
    document.append("id", library->GetId());
    document.append("version", "1.0");
    document.append("instances", instances.arr());
    return ReplaceFileText(path, document.obj().jsonString(bson::Strict, 0));
}

std::string CAppearanceLibraryParser::GetAppearanceLibraryId(const std::wstring& path) {
    std::string text;
    if (!ReadFileText(path, text)) return std::string();
    const bson::BSONObj object = bson::fromjson(StripControlChars(std::move(text)));
    if (IsEmptyObject(object)) return std::string();
    return object.getStringField("id");
}

bool CAppearanceLibraryParser::MaterialIndexFromFile(MaterialIndex& index, const std::wstring& path) {
    bson::BSONObj object;
    if (!ParseLibraryFile(path, object)) return false;
    if (IsEmptyObject(object)) return false;

    const bson::BSONObj instances = object.getObjectField("instances");
    for (const bson::BSONElement element : instances) {
        if (!element.isABSONObj()) continue;
        const bson::BSONObj appearance = element.Obj();
        if (!appearance.hasField("template") || !appearance.hasField("id")) return false;
        index[appearance.getStringField("template")].push_back(std::make_shared<CAppearanceIndex>(
            appearance.getStringField("id"), appearance.getStringField("name"),
            appearance.getStringField("Thumbnail")));
    }
    return true;
}

// ---- library folders ----

std::shared_ptr<CAppearanceLibrary> CAppearanceLibraryParser::AppearanceLibraryFromCompressFile(
    const std::wstring& folder, const std::wstring& name) {
    if (!m_pManager) return nullptr;
    auto library = std::make_shared<CAppearanceLibrary>();
    const std::string narrowName = GStdStringTrans::WstringToString(name);
    library->SetId(narrowName);
    library->SetName(narrowName);
    if (!AppearanceLibraryFromCompressFile(*library, folder, name)) return nullptr;
    return library;
}

bool CAppearanceLibraryParser::AppearanceLibraryFromCompressFile(CAppearanceLibrary& library,
                                                                 const std::wstring& folder,
                                                                 const std::wstring& name) {
    if (!m_pManager) return false;
    const fs::path directory = platform::FileSystemPath(folder + L"/" + name);
    if (!fs::exists(directory)) fs::create_directory(directory);

    CAppearanceParser::m_pManager = m_pManager;
    // Every archive's images go to the temporary folder, which is looked through once.
    const files::CPendingBatch batch;
    for (fs::directory_iterator it(directory), end; it != end; ++it) {
        if (!fs::is_regular_file(it->status())) continue;
        const std::string extension = it->path().extension().string();
        std::shared_ptr<CAppearanceInstance> instance;
        if (extension == ".qem")
            instance = CAppearanceParser::AppearanceFromZipFile(platform::WidePath(it->path()));
        else if (extension == ".json")
            instance = CAppearanceParser::AppearanceFromFile(platform::WidePath(it->path()));
        else
            continue;
        // Of two files with one identifier the one listed first stays.
        library.AddInstance(instance);
    }
    return true;
}

bool CAppearanceLibraryParser::AppearanceLibraryToCompressFile(const std::shared_ptr<CAppearanceLibrary>& library,
                                                               const std::wstring& folder,
                                                               const std::wstring& name) {
    if (!library || !m_pManager || !IsEntryName(name) || folder.find(L'\0') != std::wstring::npos) return false;
    const std::wstring directoryText = folder + L"/" + name;
    const fs::path directory = platform::FileSystemPath(directoryText);
    const bool exists = fs::exists(directory);

    // Each archive is named by its identifier: one whose name cannot be a single file in the
    // folder stops the save before anything changes.
    const std::size_t nameLimit = NameLimit(exists ? directory : directory.parent_path());
    for (const auto& entry : *library) {
        const std::string archiveName = entry.second->GetId() + ".qem";
        if (archiveName.find_first_of(std::string("/\0", 2)) == std::string::npos && archiveName.size() <= nameLimit)
            continue;
        LogError("Library folder: appearance " + entry.second->GetId() + " cannot be saved as file " + archiveName +
                 ", folder not saved!");
        return false;
    }

    // Every file below the folder is to go, so appearances the library no longer holds
    // leave no archive behind; the sub-folders themselves stay. The folder is looked through
    // for pending files of writers that are gone once, not again for every archive.
    const files::CPendingBatch batch;
    CFolderSave save;
    std::vector<fs::path> oldFiles;
    if (exists) {
        // A pending file belongs to its writer, not to the folder: one whose writer is gone
        // is removed, a live writer's stays.
        files::RemoveStalePendingFiles(directory.string());
        for (fs::recursive_directory_iterator it(directory), end; it != end; ++it) {
            if (fs::is_directory(it->symlink_status())) files::RemoveStalePendingFiles(it->path().string());
            if (fs::is_directory(it->status()) || files::IsPendingFileName(it->path().filename().string())) continue;
            oldFiles.push_back(it->path());
        }
    } else {
        fs::create_directory(directory);
        save.CreatedFolder(directory);
    }

    // Every archive is written in full under a hidden name of its own before anything old
    // is touched, so that a save that cannot be completed (a full disk, an I/O error, an
    // image that cannot be read) leaves the folder as it was, and a texture file lying in the
    // folder is in its archive on the disk before it is removed. An archive that replaces
    // one keeps that one's permission bits and owner, as any saved file does.
    std::vector<std::pair<fs::path, fs::path>> archives;  // pending file, archive name
    for (const auto& entry : *library) {
        const std::string hidden = files::UniqueHiddenName(".saving");
        if (hidden.empty()) return false;
        const fs::path pendingPath = directory / hidden;
        const fs::path archivePath = directory / platform::FileSystemPath(entry.second->GetId() + ".qem");
        save.AddPending(pendingPath);
        // Nothing is made where there is no old archive, or it is no regular file: the new
        // one then has the bits of a new file.
        unsigned int mode = 0;
        const bool keepsBits = files::CreateEmptyLike(pendingPath.string(), archivePath.string(), mode);
        CAppearanceParser::m_pManager = m_pManager;
        if (!CAppearanceParser::AppearanceToZipFile(entry.second,
                                                    directoryText + L"/" + GStdStringTrans::StringToWString(hidden)))
            return false;
        // An old archive that its owner may not write is replaced all the same, as every
        // file below the folder is; the new one is made read-only again once written.
        if (keepsBits && (mode & 0200) == 0) {
            boost::system::error_code error;
            fs::permissions(pendingPath, static_cast<fs::perms>(mode), error);
            if (error) return false;
        }
        archives.emplace_back(pendingPath, archivePath);
    }

    for (const auto& archive : archives)
        if (!save.Replace(archive.first, archive.second)) return false;
    std::set<fs::path> written;
    for (const auto& archive : archives) written.insert(archive.second);
    for (const fs::path& file : oldFiles)
        if (written.count(file) == 0 && !save.Retire(file)) return false;
    save.Complete();
    return true;
}

std::shared_ptr<CAppearanceInstance> CAppearanceLibraryParser::AppearanceFromCompressFile(
    CAppearanceLibrary& library, const std::wstring& folder, const std::wstring& fileName) {
    if (!m_pManager) return nullptr;
    CAppearanceParser::m_pManager = m_pManager;
    const std::shared_ptr<CAppearanceInstance> instance = CAppearanceParser::AppearanceFromZipFile(folder + fileName);
    library.AddInstance(instance);
    return instance;
}

// ---- configuration ----

bool CAppearanceLibraryParser::ConfigLibrayFromFile(const std::string& root) {
    if (!m_pManager) return false;
    std::string text;
    if (!ReadFileText(root + "/Config.json", text)) return false;
    const bson::BSONObj config = bson::fromjson(StripControlChars(std::move(text)));
    if (IsEmptyObject(config)) return false;

    // Each list is read whole before its first library is registered.
    const std::vector<std::shared_ptr<CAppearanceLibrary>> system = CreateLibrary(config, root, "system_library");
    if (system.empty()) return false;
    m_pManager->SetSystemLibrary(system.front());

    const std::vector<std::shared_ptr<CAppearanceLibrary>> lighting = CreateLibrary(config, root, "lighting_library");
    if (lighting.empty()) return false;
    m_pManager->SetLightLibrary(lighting.front());

    // A library whose identifier is registered already is refused; the first one stays.
    for (const std::shared_ptr<CAppearanceLibrary>& library : CreateLibrary(config, root, "user_library"))
        m_pManager->AddUserAppearanceLibrary(library);
    return true;
}

std::vector<std::shared_ptr<CAppearanceLibrary>> CAppearanceLibraryParser::CreateLibrary(const bson::BSONObj& config,
                                                                                         const std::string& root,
                                                                                         const std::string& member) {
    std::vector<std::shared_ptr<CAppearanceLibrary>> libraries;
    const bson::BSONElement list = config.getField(member);
    if (list.type() != bson::Array) return libraries;
    for (const bson::BSONElement& entry : list.Array()) {
        if (entry.type() != bson::String) continue;
        const std::string fileName = entry.String();
        if (fileName.empty()) continue;
        // A file that does not open or parse still gives its place in the list, as an
        // empty library.
        auto library = std::make_shared<CAppearanceLibrary>();
        AppearanceLibraryFromFile(*library, GStdStringTrans::StringToWString(root + "/" + fileName));
        libraries.push_back(library);
    }
    return libraries;
}

}  // namespace qel
