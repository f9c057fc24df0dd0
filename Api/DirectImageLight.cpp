// The light build links no viewer: its direct image imports and thins; the
// view record is accepted and not used.

#include "DirectImageSteps.h"

namespace quarno {

DirectImageView directImageView(QuarnoViewer* /*viewer*/) { return nullptr; }

} // namespace quarno
