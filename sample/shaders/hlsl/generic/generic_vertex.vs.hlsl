// Vertex stage shared by the assembled programs: eye-space position and normal for lighting.
PixelInput vs_main(VertexInput input)
{
    PixelInput output;
    output.position = mul(u_modelViewProjection, input.position);
    output.texCoord = input.texCoord;
    output.normal = normalize(mul(u_normalMatrix, input.normal));
    output.eyePosition = mul(u_modelView, input.position).xyz;
    return output;
}
