// A whole vertex stage: the part's uniforms are read from the declarations at the line starts.
float4x4 u_modelViewProjection;
float4x4 u_modelView;
float3x3 u_normalMatrix;

struct VertexInput
{
    float4 position : POSITION;
    float3 normal : NORMAL;
    float2 texCoord : TEXCOORD0;
};

struct PixelInput
{
    float4 position : SV_Position;
    float2 texCoord : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 eyePosition : TEXCOORD2;
};

PixelInput vs_main(VertexInput input)
{
    PixelInput output;
    output.position = mul(u_modelViewProjection, input.position);
    output.texCoord = input.texCoord;
    output.normal = normalize(mul(u_normalMatrix, input.normal));
    output.eyePosition = mul(u_modelView, input.position).xyz;
    return output;
}
