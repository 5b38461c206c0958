/*
 * Holds the process-wide set of hooks, created on the first call.
 */
#include "kit/core/ServiceHooks.h"

namespace Marlowood::Zelkora {

ServiceHooks& Hooks() {
    static ServiceHooks hooks;
    return hooks;
}

}  // namespace Marlowood::Zelkora
