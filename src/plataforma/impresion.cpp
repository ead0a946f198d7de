#include "plataforma/impresion.h"

#include <algorithm>

namespace plataforma {

TamanoImpresion ajustar_a_pagina(int ancho_imagen, int alto_imagen, int ancho_pagina, int alto_pagina) {
    if (ancho_imagen <= 0 || alto_imagen <= 0) return {};
    // The image may grow: a ticket is enlarged until it fills the page's width or height.
    const double escala = std::min(static_cast<double>(ancho_pagina) / ancho_imagen,
                                   static_cast<double>(alto_pagina) / alto_imagen);
    return {std::max(1, static_cast<int>(ancho_imagen * escala)), std::max(1, static_cast<int>(alto_imagen * escala))};
}

}  // namespace plataforma
