#pragma once
// The Windows spooler behind the printing module: listing the installed printers and printing one
// raster page. No Qt types (UTF-8 text, raw RGB rows), so the Windows twin can be checked anywhere.
// The page-fitting arithmetic is shared and built on every system.
#include <string>
#include <vector>

namespace plataforma {

// The size an image is drawn at on a page: as large as fits, proportions kept, never below 1 x 1.
struct TamanoImpresion {
    int ancho = 1;
    int alto = 1;
};
TamanoImpresion ajustar_a_pagina(int ancho_imagen, int alto_imagen, int ancho_pagina, int alto_pagina);

// The result of listing the printers; when `exito` is false, `error` holds the reason.
struct ListadoImpresoras {
    bool exito = false;
    bool tiempo_agotado = false;   // the fallback listing ran out of time
    std::vector<std::string> nombres;
    std::string error;             // the Spanish reason (UTF-8) the user reads
};

// Windows only: the spooler's local and connected printers (level 1, which never queries a queue),
// falling back to a PowerShell listing; the reason texts are the ones the user reads.
ListadoImpresoras listar_impresoras_windows();

// Windows only: the default printer's name (UTF-8), empty when there is none.
std::string impresora_predeterminada_windows();

struct ResultadoImpresionPlataforma {
    bool exito = false;
    std::string mensaje;  // UTF-8, shown to the user
};

// One page of raw RGB rows.
struct PaginaRgb {
    const unsigned char* rgb = nullptr;
    int ancho = 0;
    int alto = 0;
    int bytes_por_fila = 0;
};

// Windows only: prints the pages, each fitted to one sheet, as one document.
ResultadoImpresionPlataforma imprimir_paginas_rgb_windows(const std::string& impresora,
                                                          const std::vector<PaginaRgb>& paginas,
                                                          const std::string& documento);

// Windows only: prints `alto` rows of `ancho` RGB pixels (`bytes_por_fila` apart) on one page of
// `impresora`, or of the default printer when it is empty, under the document name `documento`.
ResultadoImpresionPlataforma imprimir_rgb_windows(const std::string& impresora, const unsigned char* rgb, int ancho,
                                                  int alto, int bytes_por_fila, const std::string& documento);

}  // namespace plataforma
