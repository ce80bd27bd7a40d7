// SQLite and CSV as scripts see them.
#pragma once

namespace lumo {

void DeclareStorageApi();

}  // namespace lumo
