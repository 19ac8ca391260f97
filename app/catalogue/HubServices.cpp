#include "app/catalogue/HubServices.h"

namespace Vantor {

HubServices& HubServices::Get() {
    static HubServices services;
    return services;
}

}  // namespace Vantor
