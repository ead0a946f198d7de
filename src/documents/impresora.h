#pragma once
// Talks to the operating system's printing: lists the printers it knows and prints one raster image
// (a ticket or a report) on a named printer or on the system's default one. Every call here blocks
// for as long as the system takes (up to the time limits below): call it off the GUI thread.
#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace impresora {

// Marks of printers that save a file instead of printing.
extern const QStringList IMPRESORAS_VIRTUALES;

// What the printers dialog says when the system lists none, naming the system it asked.
extern const QString SIN_IMPRESORAS;

// What a print gives back; printing never throws.
struct ResultadoImpresion {
    bool exito = false;
    QString mensaje;
};

// The names of the system's printers, possibly none; never fails. Each call empties the reason
// below first and sets it only when the list is empty because of a failure.
QStringList detectar_impresoras_sistema();

// The reason the last listing failed; empty when it did not. Safe from any thread.
QString motivo_de_no_detectar();

// The printer the system prints on when no name is given, as the system calls it; nothing when it
// has none (or cannot be asked).
std::optional<QString> predeterminada_del_sistema();

// A page size in millimetres.
struct PaginaMm {
    double ancho = 0;
    double alto = 0;
};
// The page a ticket drawn for a roll is printed on: the roll's width (58 or 80 mm, by the ticket's
// width in pixels) and the ticket's own length in the same proportion; nothing for any other width
// (a ticket for a desk printer goes on the queue's own sheet).
std::optional<PaginaMm> pagina_del_ticket(const QImage& ticket);

// Prints `imagen` on `nombre_impresora`, or on the system's default printer when the name is empty,
// as one page: of `pagina` when given (the picture filling it), else the queue's own.
ResultadoImpresion imprimir_imagen(const QImage& imagen, const QString& nombre_impresora = {},
                                   const std::optional<PaginaMm>& pagina = std::nullopt);

// Prints a report image on as many letter sheets as it needs (see paginado), head repeated and
// pages numbered. A report of too many sheets is refused with the sentence that says so.
ResultadoImpresion imprimir_reporte(const QImage& reporte, const QString& nombre_impresora = {});

// Whether the name, trimmed and in lower case, contains a mark of IMPRESORAS_VIRTUALES.
bool es_virtual(const QString& nombre);

namespace pruebas {
// Tests only: the time limits of the listing (10 s) and of a print (30 s); zero puts a default back.
void fijar_limites(std::chrono::milliseconds listar, std::chrono::milliseconds imprimir);
}  // namespace pruebas

}  // namespace impresora
