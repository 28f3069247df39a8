// Blinn-Phong shading of the base colour; the other parts hook in through their defines.
#include "shadow.glsl"
void main()
{
    vec4 base = u_diffuseColor;
#ifdef HAS_DIFFUSE_MAP
    base = diffuseMap(base);
#endif
    vec3 normal = normalize(v_normal);
#ifdef HAS_NORMAL_MAP
    normal = perturbNormal(normal);
#endif
    vec3 light = normalize(-u_lightDirection);
    vec3 view = normalize(-v_position);
    vec3 color = u_ambientColor.rgb * base.rgb
               + diffuseTerm(normal, light) * base.rgb
               + specularTerm(normal, light, view, u_shininess) * u_specularColor.rgb;
    gl_FragColor = vec4(color * shadowFactor(), base.a * u_transparent);
}
