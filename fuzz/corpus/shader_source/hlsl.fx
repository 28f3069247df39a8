float4x4 world;
sampler diffuseMap;
float3 lightDir ;
#include "shadow.glsl"
// a comment
float4 main() : COLOR { return 1; } // tail
