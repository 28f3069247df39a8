// Thin glass: tinted transmission with a Fresnel rim that grows with the refraction index.
float4 ps_main(PixelInput input) : SV_Target
{
    float3 normal = normalize(input.normal);
#ifdef HAS_NORMAL_MAP
    normal = perturbNormal(normal, input.texCoord);
#endif
    float3 view = normalize(-input.eyePosition);
    float r0 = (u_ior - 1.0) / (u_ior + 1.0);
    float fresnel = r0 * r0 + (1.0 - r0 * r0) * pow(1.0 - max(dot(normal, view), 0.0), 5.0);
    float3 light = normalize(-u_lightDirection);
    float3 color = u_diffuseColor.rgb * (0.2 + diffuseTerm(normal, light)) + fresnel;
    float alpha = saturate(u_transparent + fresnel);
    return float4(enableShadow ? color * 0.5 : color, alpha);
}
