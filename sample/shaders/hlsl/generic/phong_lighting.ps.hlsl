// Blinn-Phong shading of the base colour; the other parts hook in through their defines.
#include "shadow.hlsl"
float4 ps_main(PixelInput input) : SV_Target
{
    float4 base = u_diffuseColor;
#ifdef HAS_DIFFUSE_MAP
    base = diffuseMap(base, input.texCoord);
#endif
    float3 normal = normalize(input.normal);
#ifdef HAS_NORMAL_MAP
    normal = perturbNormal(normal, input.texCoord);
#endif
    float3 light = normalize(-u_lightDirection);
    float3 view = normalize(-input.eyePosition);
    float3 color = u_ambientColor.rgb * base.rgb
                 + diffuseTerm(normal, light) * base.rgb
                 + specularTerm(normal, light, view, u_shininess) * u_specularColor.rgb;
    return float4(color * shadowFactor(), base.a * u_transparent);
}
