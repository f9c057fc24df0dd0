// QS_DirectImage of the light build, which links no viewer: the direct
// image imports and thins; the view record is accepted and not used.

#include "DirectImageSteps.h"

extern "C" int QS_DirectImage(QuarnoViewer* /*viewer*/, ImporterEnv* importer, float perc)
{
    return quarno::runDirectImage(nullptr, importer, perc, nullptr);
}
