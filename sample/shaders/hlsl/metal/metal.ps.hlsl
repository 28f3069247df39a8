// A whole fragment stage: a metal with a roughness-driven highlight and an optional image.
float4 u_baseColor;
float u_roughness;
float u_metallic;
float3 u_lightDirection;
bool enableShadow;
sampler diffuseTexture;

struct PixelInput
{
    float4 position : SV_Position;
    float2 texCoord : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 eyePosition : TEXCOORD2;
};

float4 ps_main(PixelInput input) : SV_Target
{
    float3 normal = normalize(input.normal);
    float3 light = normalize(-u_lightDirection);
    float3 view = normalize(-input.eyePosition);
    float3 halfway = normalize(light + view);
    float4 base = u_baseColor * tex2D(diffuseTexture, input.texCoord);
    float gloss = lerp(128.0, 4.0, saturate(u_roughness));
    float highlight = pow(max(dot(normal, halfway), 0.0), gloss);
    float3 specular = lerp(float3(0.04, 0.04, 0.04), base.rgb, u_metallic) * highlight;
    float3 diffuse = base.rgb * (1.0 - u_metallic) * max(dot(normal, light), 0.0);
    float3 color = 0.1 * base.rgb + diffuse + specular;
    return float4(enableShadow ? color * 0.5 : color, base.a);
}
