#pragma once
// The sale ticket: its fixed lines as the settings keep them.
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace ticket {

// One fixed line of the ticket and where it goes: "arriba" or "final".
struct CampoExtra {
    QString texto{};
    QString posicion{};
};

// The stored fixed lines normalised, in stored order: `texto` trimmed, else the older "etiqueta: valor"
// form (or the value alone); lines left without text dropped; any position but "arriba" is "final".
// Anything that is not a list gives no lines.
QList<CampoExtra> campos_extra_activos(const nlohmann::json& campos_extra);

}  // namespace ticket
