// A named shader uniform: either a value set by the material library, or an auto-link
// uniform whose value the renderer supplies each frame from a source such as a
// transform matrix or a light.
#pragma once

#include <string>

#include "kernou/Matrix.h"
#include "kernou/Referenced.h"
#include "kernou/Vec.h"
#include "tavrel/TavrelExport.h"

namespace qel {

class TAVREL_API CShaderUniform : public CReferenced {
public:
    enum EnUniformType {
        UNIFORM_BOOL,
        UNIFORM_INT,
        UNIFORM_FLOAT,
        UNIFORM_VEC2,
        UNIFORM_VEC3,
        UNIFORM_VEC4,
        UNIFORM_MATRIX3,
        UNIFORM_MATRIX4
    };

    // Where the renderer takes an auto-link uniform's value from. The names that
    // GetAutoLinkSourceTypeByName knows are given beside each value.
    enum EnAutoLinkSourceType {
        AUTO_LINK_NONE = 0,
        AUTO_LINK_MODEL_MATRIX,                      // "model_matrix"
        AUTO_LINK_VIEW_MATRIX,                       // "view_matrix"
        AUTO_LINK_PROJECTION_MATRIX,                 // "projection_matrix"
        AUTO_LINK_MODELVIEW_MATRIX,                  // "modelview_matrix"
        AUTO_LINK_VIEWPROJECTION_MATRIX,             // "viewprojection_matrix"
        AUTO_LINK_MODELVIEWPROJECTION_MATRIX,        // "modelviewprojection_matrix"
        AUTO_LINK_INVERSE_MODEL_MATRIX,              // "inverse_model_matrix"
        AUTO_LINK_INVERSE_VIEW_MATRIX,               // "inverse_view_matrix"
        AUTO_LINK_INVERSE_MODELVIEW_MATRIX,          // "inverse_modelview_matrix"
        AUTO_LINK_INVERSE_TRANSPOSE_MODEL_MATRIX,    // "inverse_transpose_model_matrix"
        AUTO_LINK_NORMAL_MATRIX,                     // "normal_matrix" (3 x 3)
        AUTO_LINK_TEXTURE_MATRIX,                    // "texture_matrix"
        AUTO_LINK_SHADOW_MATRIX,                     // "shadow_matrix"
        AUTO_LINK_CAMERA_POSITION,                   // "camera_position"
        AUTO_LINK_LIGHT_POSITION,                    // "light_position" (w 0 for a direction)
        AUTO_LINK_LIGHT_DIRECTION,                   // "light_direction"
        AUTO_LINK_LIGHT_AMBIENT_COLOR,               // "light_ambient_color"
        AUTO_LINK_LIGHT_DIFFUSE_COLOR,               // "light_diffuse_color"
        AUTO_LINK_LIGHT_SPECULAR_COLOR,              // "light_specular_color"
        AUTO_LINK_SCENE_AMBIENT_COLOR,               // "scene_ambient_color"
        AUTO_LINK_TIME,                              // "time" (seconds)
        AUTO_LINK_VIEWPORT_SIZE                      // "viewport_size"
    };

    CShaderUniform(const std::string& name, bool value);
    CShaderUniform(const std::string& name, int value);
    CShaderUniform(const std::string& name, float value);
    CShaderUniform(const std::string& name, const CVec2<float>& value);
    CShaderUniform(const std::string& name, const CVec3<float>& value);
    CShaderUniform(const std::string& name, const CVec4<float>& value);
    CShaderUniform(const std::string& name, const CMatrix3<float>& value);
    CShaderUniform(const std::string& name, const CMatrix4<float>& value);
    // An auto-link uniform; index tells sources of one kind apart (the light number).
    // Its type follows the source (a 4 x 4 matrix for most transforms).
    CShaderUniform(const std::string& name, EnAutoLinkSourceType source, int index);

    // The source type of a name listed above (compared exactly); AUTO_LINK_NONE for
    // any other text.
    static EnAutoLinkSourceType GetAutoLinkSourceTypeByName(const std::string& name);
    // The name of a source type; empty for AUTO_LINK_NONE and unknown values.
    static std::string GetAutoLinkSourceTypeName(EnAutoLinkSourceType source);

    const std::string& GetName() const { return m_name; }
    EnUniformType GetType() const { return m_type; }

    bool IsAutoLink() const { return m_autoLinkSource != AUTO_LINK_NONE; }
    EnAutoLinkSourceType GetAutoLinkSourceType() const { return m_autoLinkSource; }
    int GetAutoLinkIndex() const { return m_autoLinkIndex; }

    // The value read as the type asked for; a uniform of another type gives the type's
    // zero (false, 0, zero vector, identity matrix).
    bool GetBool() const;
    int GetInt() const;
    float GetFloat() const;
    CVec2<float> GetVec2() const;
    CVec3<float> GetVec3() const;
    CVec4<float> GetVec4() const;
    CMatrix3<float> GetMatrix3() const;
    CMatrix4<float> GetMatrix4() const;

protected:
    ~CShaderUniform() override;

private:
    CShaderUniform(const std::string& name, EnUniformType type);

    std::string m_name;
    EnUniformType m_type;
    EnAutoLinkSourceType m_autoLinkSource = AUTO_LINK_NONE;
    int m_autoLinkIndex = 0;
    int m_int = 0;            // bool and int values
    float m_floats[16] = {};  // float, vector and matrix values in memory order
};

}  // namespace qel
