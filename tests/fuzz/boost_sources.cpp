// Boost.JSON and Boost.URL compiled from their headers, for the libFuzzer
// build, which links libc++ and so cannot use Debian's compiled libraries.
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
