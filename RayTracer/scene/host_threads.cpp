#include "scene/host_threads.h"

#include <cerrno>
#include <cstdlib>
#include <climits>

#include "RunSettings.h"

namespace quarno {

namespace {

const char kThreadVariable[] = "OMP_NUM_THREADS";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

} // namespace

// One notion of the CPUs a run may use: the host renderer counts them as the
// importer and the filters do.
unsigned availableHostCpus() { return availableCpus(); }

unsigned parseThreadCount(const char* text)
{
    if (!text)
        return 0;
    while (isBlank(*text))
        ++text;
    // strtoul alone would take a sign, a leading blank inside the number
    // or a hexadecimal prefix.
    if (*text < '0' || *text > '9')
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || value == 0 || value > UINT_MAX)
        return 0;
    while (isBlank(*end))
        ++end;
    return *end == '\0' ? unsigned(value) : 0;
}

unsigned defaultHostThreads()
{
    const unsigned asked = parseThreadCount(std::getenv(kThreadVariable));
    return asked > 0 ? asked : availableHostCpus();
}

std::string threadEnvironmentWarning()
{
    const char* text = std::getenv(kThreadVariable);
    if (!text || parseThreadCount(text) > 0)
        return std::string();
    return std::string("Warning: ") + kThreadVariable + "='" + text +
           "' is not a positive whole number of threads; ignored, using every available CPU";
}

} // namespace quarno
