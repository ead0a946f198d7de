#pragma once
// The installed version, the query of the maker's version catalogue and the version comparison.
#include "services/resultado.h"

#include <QString>

namespace version {

inline const QString VERSION = QStringLiteral("2.3.1");
inline const QString ID_SISTEMA = QStringLiteral("veterinaria");
// Addresses on the maker's site; all empty when the build names no catalogue (then nothing is checked).
extern const QString URL_CATALOGO;
extern const QString PAGINA_DEL_SISTEMA;
extern const QString PAGINA_DESCARGAS;
constexpr int ESPERA_MAXIMA = 8;
// The maker's downloads page on the host of a catalogue address; empty for an empty address.
QString pagina_descargas(const QString& url_catalogo = URL_CATALOGO);

// Blocks up to the time-out: call it on a worker thread only. Never throws.
// Success: {version, url, peso_mb (absent when the entry has none)}; failure: {error}.
ResultadoServicio consultar_ultima_version(const QString& url = URL_CATALOGO, const QString& id_sistema = ID_SISTEMA);

bool hay_version_nueva(const QString& instalada, const QString& publicada);

}  // namespace version
