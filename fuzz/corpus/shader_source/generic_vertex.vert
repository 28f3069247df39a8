// Vertex stage shared by the assembled programs: eye-space position and normal for lighting.
void main()
{
    v_texCoord = a_texCoord;
    v_normal = normalize(u_normalMatrix * a_normal);
    v_position = vec3(u_modelView * a_position);
    gl_Position = u_modelViewProjection * a_position;
}
