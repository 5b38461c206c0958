/*
 * Hands the shadow's size and darkness to reflection under fixed names.
 */
#include "platform/engine/render/BlobShadow.h"

namespace engine {

void BlobShadow::Fields(FieldList<BlobShadow>& f) { f.Add("size", &BlobShadow::size).Add("darkness", &BlobShadow::darkness); }

}  // namespace engine
