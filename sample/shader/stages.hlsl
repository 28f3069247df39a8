// Stage structures of the assembled HLSL programs: the generator declares uniforms only, so
// what the stages read and hand on is declared here, with its semantics. Entry functions:
// "vs_main" in the vertex text and "ps_main" in the fragment text (the whole-stage parts use
// the same names). The guard keeps a stage whole when several of its parts list this file.
#ifndef STAGES_HLSL
#define STAGES_HLSL

// What the vertex stage reads of a vertex.
struct VertexInput
{
    float4 position : POSITION;
    float3 normal : NORMAL;
    float2 texCoord : TEXCOORD0;
};

// What the vertex stage hands to the fragment stage: eye-space position and normal for
// lighting, and the texture coordinates.
struct PixelInput
{
    float4 position : SV_Position;
    float2 texCoord : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float3 eyePosition : TEXCOORD2;
};

#endif
