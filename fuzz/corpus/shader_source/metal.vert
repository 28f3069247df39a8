// A whole vertex stage: the part's declarations are read from these lines.
#version 110
attribute vec4 a_position;
attribute vec3 a_normal;
attribute vec2 a_texCoord;
uniform mat4 u_modelViewProjection;
uniform mat4 u_modelView;
uniform mat3 u_normalMatrix;
varying vec2 v_texCoord;
varying vec3 v_normal;
varying vec3 v_position;

void main()
{
    v_texCoord = a_texCoord;
    v_normal = normalize(u_normalMatrix * a_normal);
    v_position = vec3(u_modelView * a_position);
    gl_Position = u_modelViewProjection * a_position;
}
