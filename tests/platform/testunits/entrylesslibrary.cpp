// A shared library in a unit folder that is no unit library: it exports no
// registration entry point, and the registry must pass over it.
extern "C" __attribute__ ((visibility ("default"))) int pelmoraTestNotAUnit ()
{
    return 1;
}
