#pragma once
// Option and result types of the store's settings methods (declared in store/database.h).
#include <QString>

#include <nlohmann/json_fwd.hpp>

// The ticket settings record is an nlohmann::json object (include <nlohmann/json.hpp> to use it):
// ticket drawing reads fields with .value("campo", default) and the phone snapshot embeds it as is.
namespace database {
// Defaults of the ticket settings record; get_ticket_config lays the stored fields over a copy.
extern const nlohmann::json TICKET_CONFIG_DEFAULT;
// The stored text of a JSON value: ", " between items, ": " after keys; with `ascii` every non-ASCII
// character is written as a \u escape, otherwise as UTF-8.
QString _json_texto(const nlohmann::json& valor, bool ascii);
}  // namespace database
