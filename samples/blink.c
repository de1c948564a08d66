// SPDX-License-Identifier: GPL-3.0-or-later
/* Sample firmware for the ATmega328P at 16 MHz: blinks PB5 and echoes every
   byte that arrives on the serial line at 9600 baud. */
#include <avr/io.h>

#define F_CPU 16000000UL
#include <util/delay.h>

int main(void)
{
    DDRB |= _BV(PB5);
    UBRR0 = F_CPU / 16 / 9600 - 1;
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);
    for (unsigned int tick = 0;; ++tick) {
        if (UCSR0A & _BV(RXC0)) {
            const char c = UDR0;
            while (!(UCSR0A & _BV(UDRE0)))
                ;
            UDR0 = c;
        }
        if (tick == 0)
            PORTB ^= _BV(PB5);
        _delay_us(10);
    }
}
