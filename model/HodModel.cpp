/*
 * Gives each HodKind a fixed phrase; Unknown and any value outside the enum give "unknown".
 */
#include "model/HodModel.h"

namespace tessary {

const char* HodKindText(HodKind kind) {
    switch (kind) {
        case HodKind::Ship: return "ship model";
        case HodKind::Background: return "background model";
        case HodKind::Lights: return "lights of a background";
        default: return "unknown";
    }
}

}  // namespace tessary
