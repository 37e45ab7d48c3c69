#pragma once
#error "Logic libraries link Qt Core only: move widget and GUI code to a ui/ folder."
