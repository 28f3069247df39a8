// Thin glass: tinted transmission with a Fresnel rim that grows with the refraction index.
void main()
{
    vec3 normal = normalize(v_normal);
#ifdef HAS_NORMAL_MAP
    normal = perturbNormal(normal);
#endif
    vec3 view = normalize(-v_position);
    float r0 = (u_ior - 1.0) / (u_ior + 1.0);
    float fresnel = r0 * r0 + (1.0 - r0 * r0) * pow(1.0 - max(dot(normal, view), 0.0), 5.0);
    vec3 light = normalize(-u_lightDirection);
    vec3 color = u_diffuseColor.rgb * (0.2 + diffuseTerm(normal, light)) + vec3(fresnel);
    float alpha = clamp(u_transparent + fresnel, 0.0, 1.0);
    gl_FragColor = vec4(enableShadow ? color * 0.5 : color, alpha);
}
