// The surface normal bent by the normal image (tangent space approximated by eye space).
#define HAS_NORMAL_MAP
vec3 perturbNormal(vec3 normal)
{
    vec3 bent = texture2D(normalTexture, v_texCoord).xyz * 2.0 - 1.0;
    return normalize(normal + bent);
}
