/*
 * Runs ajustar_a_pagina over a table of image and page sizes. The smaller of the two ratios scales
 * both sides: 576x100 on 4800x6600 takes 8.33 rather than 66, so the height becomes 833.
 */
#include "plataforma/impresion.h"

#include <gtest/gtest.h>

TEST(AjusteAPagina, LaImagenCreceHastaLlenarElAnchoOElAltoSinDeformarse) {
    struct Caso {
        int img_ancho, img_alto, pag_ancho, pag_alto, ancho, alto;
    };
    const Caso casos[] = {
        {576, 1200, 4800, 6600, 3168, 6600},  // height limits: scale 5.5
        {576, 100, 4800, 6600, 4800, 833},    // width limits
        {4800, 6600, 2400, 3300, 2400, 3300}, // shrinks too
        {1000, 1, 10, 1000, 10, 1},           // never below one pixel
    };
    for (const Caso& c : casos) {
        const auto t = plataforma::ajustar_a_pagina(c.img_ancho, c.img_alto, c.pag_ancho, c.pag_alto);
        EXPECT_EQ(t.ancho, c.ancho) << c.img_ancho << "x" << c.img_alto;
        EXPECT_EQ(t.alto, c.alto) << c.img_ancho << "x" << c.img_alto;
    }
}
