// The demo program: blinks an LED on PB0 (through a resistor to ground).
// One source for both parts of Burnlark's default list, ATmega8 and AT90S2313.
// The blink rate is read from EEPROM, so writing both memories matters.
#include <avr/eeprom.h>
#include <avr/io.h>
#include <util/delay.h>

// The EEPROM image: a greeting that a dump of the chip shows, and the half
// period of the blink.
struct settings {
  char greeting[16];
  uint16_t half_period_ms;
};
EEMEM struct settings settings = {"Hello, Burnlark", 250};

int main(void) {
  uint16_t half_period = eeprom_read_word(&settings.half_period_ms);
  if (half_period == 0xFFFF) half_period = 1000;  // erased: flash written without the EEPROM file
  DDRB |= _BV(PB0);
  for (;;) {
    PORTB ^= _BV(PB0);
    // _delay_ms needs a constant, so the period is counted in 1 ms steps.
    for (uint16_t ms = half_period; ms > 0; --ms) _delay_ms(1);
  }
}
