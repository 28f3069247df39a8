float diffuseTerm(float3 normal, float3 light)
{
    return max(dot(normal, light), 0.0);
}

float specularTerm(float3 normal, float3 light, float3 view, float shininess)
{
    float3 halfway = normalize(light + view);
    return pow(max(dot(normal, halfway), 0.0), max(shininess, 1.0));
}
