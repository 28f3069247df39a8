float diffuseTerm(vec3 normal, vec3 light)
{
    return max(dot(normal, light), 0.0);
}

float specularTerm(vec3 normal, vec3 light, vec3 view, float shininess)
{
    vec3 halfway = normalize(light + view);
    return pow(max(dot(normal, halfway), 0.0), max(shininess, 1.0));
}
