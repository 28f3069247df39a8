// A whole fragment stage: a metal with a roughness-driven highlight and an optional image.
#version 110
uniform vec4 u_baseColor;
uniform float u_roughness;
uniform float u_metallic;
uniform vec3 u_lightDirection;
uniform bool enableShadow;
uniform sampler2D diffuseTexture;
varying vec2 v_texCoord;
varying vec3 v_normal;
varying vec3 v_position;

void main()
{
    vec3 normal = normalize(v_normal);
    vec3 light = normalize(-u_lightDirection);
    vec3 view = normalize(-v_position);
    vec3 halfway = normalize(light + view);
    vec4 base = u_baseColor * texture2D(diffuseTexture, v_texCoord);
    float gloss = mix(128.0, 4.0, clamp(u_roughness, 0.0, 1.0));
    float highlight = pow(max(dot(normal, halfway), 0.0), gloss);
    vec3 specular = mix(vec3(0.04), base.rgb, u_metallic) * highlight;
    vec3 diffuse = base.rgb * (1.0 - u_metallic) * max(dot(normal, light), 0.0);
    vec3 color = 0.1 * base.rgb + diffuse + specular;
    gl_FragColor = vec4(enableShadow ? color * 0.5 : color, base.a);
}
