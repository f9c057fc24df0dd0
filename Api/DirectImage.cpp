// QS_DirectImage of the full build: the direct image's steps with the view
// as their last one.

#include <string>

#include "DirectImageSteps.h"
#include "quarnoview.h"

namespace {

// A record holding an in-memory table refuses the path and shows that.
int viewTable(QuarnoViewer* viewer, const std::string& table)
{
    QV_SetAtt(viewer, QV_SET_PATH, table.c_str());
    return QV_View(viewer);
}

} // namespace

extern "C" int QS_DirectImage(QuarnoViewer* viewer, ImporterEnv* importer, float perc)
{
    return quarno::runDirectImage(viewer, importer, perc, viewTable);
}
