// The base colour modulated by the diffuse image.
#define HAS_DIFFUSE_MAP
float4 diffuseMap(float4 color, float2 texCoord)
{
    return color * tex2D(diffuseTexture, texCoord);
}
