// The base colour modulated by the diffuse image.
#define HAS_DIFFUSE_MAP
vec4 diffuseMap(vec4 color)
{
    return color * texture2D(diffuseTexture, v_texCoord);
}
