// Static operations that write an appearance as JSON or as a single-appearance archive and
// read one back, using the templates of one process-wide library manager.
#pragma once

#include <memory>
#include <string>

#include <bson/bson.h>

#include "VernithExport.h"

namespace qel {

class CAppearanceIndex;
class CAppearanceInstance;
class CAppearanceLibraryManager;
class CAppearanceLibraryParser;
class CAppearanceSerializer;

class VERNITH_API CAppearanceParser {
public:
    // Binds the manager whose templates the static operations use (the one bound last wins).
    // A host that calls the static operations itself constructs one first.
    explicit CAppearanceParser(CAppearanceLibraryManager* manager);
    CAppearanceParser(const CAppearanceParser&) = default;
    // Assignment binds nothing: the object has no data of its own.
    CAppearanceParser& operator=(const CAppearanceParser&) { return *this; }
    CAppearanceParser& operator=(CAppearanceParser&&) { return *this; }

    // ---- appearance JSON ----

    // Appends the instance's fields to the caller's builder: textures as nested objects,
    // every other property as the text form of its template type. False, with nothing
    // appended, when no manager is bound or its category has no template. A payload that is
    // not of its template type raises the bad-cast error.
    static bool AppearanceToJson(const CAppearanceInstance& instance, bson::BSONObjBuilder& builder);
    // The one-line JSON text of the instance; "" for an empty pointer or when
    // AppearanceToJson reports false.
    static std::string AppearanceToString(const std::shared_ptr<CAppearanceInstance>& instance);
    // A new instance made from the object's "template" with its typed defaults, overwritten
    // by the object's fields; empty when "template" or "id" is missing, the category has no
    // template or no manager is bound. Bad-cast and lexical-cast errors pass through.
    static std::shared_ptr<CAppearanceInstance> AppearanceFromJson(const bson::BSONObj& object);
    // Strips control characters, parses and reads; text that does not parse raises
    // bson::assertion, an empty text gives an empty pointer.
    static std::shared_ptr<CAppearanceInstance> AppearanceFromString(const std::string& text);
    // As AppearanceFromString for the file's whole text; empty when the file does not open.
    static std::shared_ptr<CAppearanceInstance> AppearanceFromFile(const std::wstring& path);
    // Always an empty pointer.
    static std::shared_ptr<CAppearanceIndex> IndexFromJson(const bson::BSONObj& object);

    // ---- archives ----
    // A single-appearance archive holds "Appearance.json" and the image files of the
    // diffuse and normal-map textures. Errors of the JSON writer and reader (bad cast,
    // lexical cast) pass through all of these operations.

    // Writes the archive file, "texture_file" values as they stand; an image file that is
    // missing is left out. False, with an old file left as it was, when no manager is bound,
    // the instance is empty, an image file is there but cannot be read or is larger than
    // 128 MiB (logged), or the file cannot be written.
    static bool AppearanceToZipFile(const std::shared_ptr<CAppearanceInstance>& instance, const std::wstring& path);
    // The archive as bytes for the host, texture file values replaced by the content names
    // of their images; the caller releases the buffer with free(). Null on failure, for the
    // same images as AppearanceToZipFile among others (size is then not to be used). The
    // instance is not changed.
    static char* AppearanceToBytes(const std::shared_ptr<CAppearanceInstance>& instance, unsigned int& size);
    // The appearance of an archive file; its images become files in the temporary folder
    // named by their content. Empty on failure (a missing or unopenable file is logged).
    static std::shared_ptr<CAppearanceInstance> AppearanceFromZipFile(const std::wstring& path);
    // As AppearanceFromZipFile for archive bytes; bytes that are not an archive give an
    // empty pointer, a JSON entry that does not parse is logged.
    static std::shared_ptr<CAppearanceInstance> AppearanceFromBytes(const char* data, unsigned int size);
    // The bytes of the archive's diffuse image, for an archive whose appearance reads and
    // has a diffuse texture; the caller releases them with delete[]. Null otherwise.
    static char* AppearanceTextureFromBytes(const char* data, unsigned int size, unsigned int& textureSize);

private:
    friend class CAppearanceLibraryParser;
    friend class CAppearanceSerializer;
    friend class CAppearanceLibraryManager;

    CAppearanceParser() {}

    // Clears the bound manager when it is the given one; a manager's destructor calls it so
    // that the static operations never use a destroyed manager.
    static void ReleaseManager(const CAppearanceLibraryManager* manager);

    static CAppearanceLibraryManager* m_pManager;
};

}  // namespace qel
