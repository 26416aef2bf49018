// The Type-8 page's buttons on the window: each hands over to the page.
#include "sulcara_main_form.h"

#include "type8_page.h"

void TSulcaraMainForm::NISTType8OpenButtonClick() {
    Type8->NISTType8OpenButtonClick();
}
void TSulcaraMainForm::NISTType8SaveButtonClick() {
    Type8->NISTType8SaveButtonClick();
}
