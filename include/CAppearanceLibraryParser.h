// Reads and writes appearance libraries as library files and as library folders of
// single-appearance archives, builds the material index, and registers the libraries that
// the configuration file "Config.json" names with one library manager.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VernithExport.h"

namespace bson {
class BSONObj;
}

namespace qel {

class CAppearanceIndex;
class CAppearanceInstance;
class CAppearanceLibrary;
class CAppearanceLibraryManager;

class VERNITH_API CAppearanceLibraryParser {
public:
    // Category name -> the index entries of that category, in file order.
    using MaterialIndex = std::map<std::string, std::vector<std::shared_ptr<CAppearanceIndex>>>;

    // The manager must stay alive while the parser is used; the parser owns nothing of it.
    // Every operation that reads or writes appearances binds it for the static appearance
    // operations first, and refuses to work (false or an empty result, no file touched)
    // when it is null.
    explicit CAppearanceLibraryParser(CAppearanceLibraryManager* manager);
    CAppearanceLibraryParser(const CAppearanceLibraryParser& other) = default;
    CAppearanceLibraryParser& operator=(const CAppearanceLibraryParser& other) = default;
    CAppearanceLibraryParser& operator=(CAppearanceLibraryParser&& other) = default;

    // ---- library files ----

    // A new library read from the library file; empty when the other form gives false.
    std::shared_ptr<CAppearanceLibrary> AppearanceLibraryFromFile(const std::wstring& path);
    // Fills the library from the library file: true when the file was read (also with no
    // instance). False, with the library untouched, when the file does not open, does not
    // parse (logged), is empty or lacks a non-empty "name" or "id". Errors raised while an
    // appearance is read pass through; the library then keeps the file's name and
    // identifier and the instances read before.
    bool AppearanceLibraryFromFile(CAppearanceLibrary& library, const std::wstring& path);
    // Writes the library file: a new file beside the old one, renamed over it once it is
    // complete. False, with an existing file unchanged, for an empty library or when the new
    // file cannot be written or put in place. Instances whose category has no template are
    // left out.
    bool AppearanceLibraryToFile(const std::shared_ptr<CAppearanceLibrary>& library, const std::wstring& path);
    // The "id" of a library file without reading its instances; "" when the file does not
    // open, is empty or has no text "id". Text that does not parse raises bson::assertion.
    std::string GetAppearanceLibraryId(const std::wstring& path);
    // Adds the entries of a library file to the caller's index (which is not cleared).
    // False when the file does not open, does not parse (logged) or is empty, and at the
    // first instance without "template" or "id", keeping the entries added before it.
    bool MaterialIndexFromFile(MaterialIndex& index, const std::wstring& path);

    // ---- library folders ----

    // A new library, identifier and name the narrowed name, read from folder + "/" + name.
    std::shared_ptr<CAppearanceLibrary> AppearanceLibraryFromCompressFile(const std::wstring& folder,
                                                                          const std::wstring& name);
    // Adds the appearances of the ".qem" archives and ".json" files directly in
    // folder + "/" + name to the library, creating the folder when it is missing. True;
    // file-system errors and errors raised while an appearance is read pass through.
    bool AppearanceLibraryFromCompressFile(CAppearanceLibrary& library, const std::wstring& folder,
                                           const std::wstring& name);
    // Writes folder + "/" + name as one archive per instance, named identifier + ".qem";
    // every other file below an existing folder goes, its sub-folders stay. The folder
    // changes whole or not at all: on a failure (an archive that cannot be written, an image
    // that cannot be read) false, with the folder as it was. An archive that replaces one
    // keeps its permission bits and owner. False, before anything changes, for an empty
    // library, a name that is empty, "." or ".." or holds "/" or "\", and an identifier
    // whose archive name is no single file name (it holds "/" or a NUL, or is too long;
    // logged). File-system errors pass through, the folder then as it was too.
    bool AppearanceLibraryToCompressFile(const std::shared_ptr<CAppearanceLibrary>& library,
                                         const std::wstring& folder, const std::wstring& name);
    // Reads the archive at folder + fileName (joined as they are, no separator added), adds
    // it to the library and returns it, also when the library already held its identifier.
    std::shared_ptr<CAppearanceInstance> AppearanceFromCompressFile(CAppearanceLibrary& library,
                                                                    const std::wstring& folder,
                                                                    const std::wstring& fileName);

    // ---- configuration ----

    // Reads root + "/Config.json" and registers its system, lighting and user libraries with
    // the manager. False when the file does not open, is empty, or has no usable system or
    // lighting entry (libraries registered before stay). Text that does not parse raises
    // bson::assertion; errors raised while an appearance is read pass through.
    bool ConfigLibrayFromFile(const std::string& root);

private:
    // Binds no manager.
    CAppearanceLibraryParser() : m_pManager(nullptr) {}

    // One library per non-empty string of the array under the member, each read from
    // root + "/" + entry; a file that could not be read gives an empty library.
    std::vector<std::shared_ptr<CAppearanceLibrary>> CreateLibrary(const bson::BSONObj& config,
                                                                   const std::string& root,
                                                                   const std::string& member);

    CAppearanceLibraryManager* m_pManager;
};

}  // namespace qel
