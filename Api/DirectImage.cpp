// The direct image's view step in the full build.

#include <string>

#include "DirectImageSteps.h"
#include "quarnoview.h"

namespace quarno {

namespace {

// A record holding an in-memory table refuses the path and shows that.
int viewTable(QuarnoViewer* viewer, const std::string& table)
{
    QV_SetAtt(viewer, QV_SET_PATH, table.c_str());
    return QV_View(viewer);
}

} // namespace

// Without a viewer record the full build does what the light build does:
// it imports and thins, and makes no image.
DirectImageView directImageView(QuarnoViewer* viewer) { return viewer ? viewTable : nullptr; }

} // namespace quarno
