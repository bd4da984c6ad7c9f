! Reference output of the Fw.d edit descriptor for the formatted-output test:
! gfortran writes 2000 pseudo-random 32-bit reals, each in a field of random
! width and decimals (d 0 to 6; w 1 to 15, mostly wide enough), as
!   BITS W D [FIELD]
! with BITS the real's bit pattern in hexadecimal, so that the test rebuilds
! exactly the same float. Exact zeros are written positive (the program prints
! a negative zero as zero, unlike gfortran). Regenerate with:
!   gfortran -o /tmp/f_edit_oracle f_edit_oracle.f90 && (cd ../golden && /tmp/f_edit_oracle)
program f_edit_oracle
  implicit none
  integer(8) :: state = 20261217_8
  integer :: k, w, d, bits
  real :: v
  character(len=48) :: layout
  real, parameter :: scales(9) = [1., 2., 8., 10., 100., 1000., 1.e4, 1.e6, 3.]

  open (10, file='f_edit.txt', status='replace')
  do k = 1, 2000
    select case (draw(4))
    case (0)      ! counts, angles and intensities at several scales
      v = real(draw(2000001) - 1000000) / scales(1 + draw(9))
    case (1)      ! values near a rounding tie of the last decimal
      v = (real(draw(20001) - 10000) + 0.5) / 10.**draw(5)
    case (2)      ! tiny and huge magnitudes
      v = real(draw(19999) - 9999) * 10.**(draw(17) - 10)
    case default  ! values below one, where the leading zero may be dropped
      v = real(draw(2001) - 1000) / 1000. / 10.**draw(4)
    end select
    if (v == 0.) v = 0.
    if (draw(4) == 0) then  ! any width, most of them too narrow
      w = 1 + draw(12)
      d = draw(min(w, 6) + 1)
    else                    ! widths a layout would use
      d = draw(7)
      w = d + 2 + draw(8)
    end if
    bits = transfer(v, bits)
    write (layout, '(A,I0,A,I0,A)') '(Z8.8, 1X, I2, 1X, I1, 1X, "[", F', w, '.', d, ', "]")'
    write (10, layout) bits, w, d, v
  end do
  close (10)

contains

  ! A uniform integer from 0 to n - 1 (a 64-bit linear congruential generator).
  integer function draw(n)
    integer, intent(in) :: n
    state = iand(state * 6364136223846793005_8 + 1442695040888963407_8, huge(state))
    draw = int(mod(ishft(state, -16), int(n, 8)))
  end function draw

end program f_edit_oracle
