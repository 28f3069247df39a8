// No shadow map is bound by the library; the switch keeps the hook for hosts that add one.
float shadowFactor()
{
    return enableShadow ? 0.5 : 1.0;
}
