attribute highp vec4 vertexPosition;
attribute highp vec2 vertexTexCoord;
uniform highp mat4 matrix;
varying highp vec2 texCoord;

void main()
{
    texCoord = vertexTexCoord;
    gl_Position = matrix * vertexPosition;
}
