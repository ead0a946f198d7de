#pragma once
// Option and result types of the store's printers, terminal charges and invoices methods (declared in store/database.h).
#include <QString>

#include <optional>

struct DatosCobroTerminal {
    std::optional<qint64> venta_id{};
    std::optional<QString> order_id{};
    std::optional<QString> terminal_id{};
    std::optional<QString> respuesta_raw{};
    std::optional<QString> error{};
    std::optional<QString> empleado_usuario{};
};

struct CambioCobroTerminal {
    std::optional<qint64> venta_id{};
    std::optional<QString> respuesta_raw{};
    std::optional<QString> error{};
};

struct PeriodoListado {
    std::optional<QString> fecha_inicio{};
    std::optional<QString> fecha_fin{};
    int limite = 200;
};

struct DatosCfdi {
    std::optional<QString> uuid{};
    std::optional<QString> serie{};
    std::optional<QString> folio{};
    std::optional<QString> xml{};
    std::optional<QString> pdf_base64{};
    std::optional<QString> error{};
    std::optional<QString> empleado_usuario{};
};

namespace database {
// The provider's answer with every "client_secret" member removed (JSON at any depth; in text that
// is not JSON the value is blanked).
std::optional<QString> sin_client_secret(const std::optional<QString>& respuesta);
}  // namespace database
