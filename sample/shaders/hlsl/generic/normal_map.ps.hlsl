// The surface normal bent by the normal image (tangent space approximated by eye space).
#define HAS_NORMAL_MAP
float3 perturbNormal(float3 normal, float2 texCoord)
{
    float3 bent = tex2D(normalTexture, texCoord).xyz * 2.0 - 1.0;
    return normalize(normal + bent);
}
