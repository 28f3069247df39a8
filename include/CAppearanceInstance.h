// One material: a property set of one category with an identifier, typed accessors for its
// well-known properties, copies, texture placement and scaled texture copies. A texture is a
// nested appearance instance held as a property value.
#pragma once

#include <memory>
#include <string>

#include <kernou/Vec.h>

#include "CPropertySet.h"
#include "VernithExport.h"

namespace qel {

class VERNITH_API CAppearanceInstance : public CPropertySet {
public:
    // Holds exactly the properties "id" = id and "template" = category.
    CAppearanceInstance(const std::string& id, const std::string& category);
    // Copies share the property value objects of their source.
    CAppearanceInstance(const CAppearanceInstance& other);
    CAppearanceInstance& operator=(const CAppearanceInstance& other);
    virtual ~CAppearanceInstance();

    // Getters give the zero value for an absent property and raise boost::bad_any_cast for
    // a property of another payload type. Setters store new value objects, so a value shared
    // with a copy is never changed by them.
    CVec4<float> GetAmbient() const;
    void SetAmbient(const CVec4<float>& color);
    CVec4<float> GetDiffuse() const;
    // Writes red, green and blue of the colour; the alpha stays the transparency.
    void SetDiffuse(const CVec4<float>& color);
    CVec4<float> GetSpecular() const;
    void SetSpecular(const CVec4<float>& color);
    float GetShininess() const;
    // Writes only when "shininess" exists.
    void SetShininess(float shininess);
    // "transparent" when present, else the alpha of the diffuse colour.
    float GetTransparent() const;
    // Writes the alpha of the diffuse colour (created when absent), and "transparent" when
    // it exists.
    void SetTransparent(float transparent);
    int GetEditType() const;
    void SetEditType(int editType);
    std::string GetName() const;
    void SetName(const std::string& name);
    std::string GetTags() const;
    void SetTags(const std::string& tags);
    std::string GetTextureFile() const;
    void SetTextureFile(const std::string& path);

    // The texture setters store an empty pointer as a texture property without appearance.
    std::shared_ptr<CAppearanceInstance> GetDiffuseTexture() const;
    void SetDiffuseTexture(std::shared_ptr<CAppearanceInstance> texture);
    std::shared_ptr<CAppearanceInstance> GetBumpTexture() const;
    void SetBumpTexture(std::shared_ptr<CAppearanceInstance> texture);
    std::shared_ptr<CAppearanceInstance> GetNormalTexture() const;
    void SetNormalTexture(std::shared_ptr<CAppearanceInstance> texture);

    // "useBaseTexture"; the setter writes only when it exists.
    bool GetUseDiffuseTexture() const;
    void SetUseDiffuseTexture(bool use);
    // "enableBump".
    bool GetUseBumpTexture() const;
    void SetUseBumpTexture(bool use);
    // "enableNormal".
    bool GetUseNormalTexture() const;
    void SetUseNormalTexture(bool use);

    // The identifier a library keeps the instance under, also held as "id".
    const std::string& GetId() const { return m_id; }
    void SetId(const std::string& id);
    // The category (template name), also held as "template".
    const std::string& GetCategory() const { return m_category; }
    void SetCategory(const std::string& category);

    // A flag for the host; the library never reads it.
    bool GetCloudFlag() const { return m_bCloudFlag; }
    void SetCloudFlag(bool flag) { m_bCloudFlag = flag; }

    // Largest texture size that ScalingTexture leaves unscaled (512 x 512 at first); a width
    // or height of 0 is refused and leaves the size unchanged.
    void SetMaxSize(unsigned int width, unsigned int height);

    // For an instance of the same category only (false, nothing changed, otherwise): every
    // property both hold takes the source's value in place (textures recursively), which
    // every holder of a shared value sees. Keys only the source has are not added. The own
    // "id" property stays, so it never drifts from GetId(). Errors of the value assignment
    // pass through, leaving the keys before them assigned.
    bool Assign(const CAppearanceInstance& source);
    // Takes the source's category, assigns the properties both hold as Assign does, adds
    // copies of the source's other properties when addMissing is set and drops the
    // properties the source lacks when removeExtra is set. The own "id" property is neither
    // assigned, added nor dropped. Always true.
    bool IncompleteAssign(const CAppearanceInstance& source, bool addMissing, bool removeExtra);
    // A separate copy under the new identifier: new value objects, nested textures copied
    // deeply with their own identifiers, nested property sets shared. Cloud flag and maximum
    // size are not copied. Never empty.
    std::shared_ptr<CAppearanceInstance> Clone(const std::string& newId) const;

    // Writes "rotation" (degrees), "scale", "offset" and the texture matrix "transform" on
    // each texture appearance held directly under the key `name`, or under every key when
    // name is empty. False when no texture appearance was written.
    bool TransformTexture(const std::string& name, float rotation, const CVec2<float>& scale,
                          const CVec2<float>& offset);

    // A copy of the image scaled down to fit the maximum size, saved in the system temporary
    // folder under the image's file name, and its path; the path unchanged when the image
    // fits already, cannot be loaded or the copy cannot be written. A copy never replaces
    // its own source.
    std::string ScalingTexture(const std::string& path);

private:
    std::string m_id;
    std::string m_category;
    bool m_bCloudFlag;
    unsigned int m_maxWidth;
    unsigned int m_maxHeight;
};

}  // namespace qel
